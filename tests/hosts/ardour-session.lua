-- One headless Ardour session with morvek one on a MIDI track, for ardour7-lua.
-- Driven by the environment (see ardour.sh):
--   MORVEK_FORMAT   LV2 or VST3
--   MORVEK_DIR      the session's folder (made by "create", read by "reopen")
--   MORVEK_ACTION   create: a new session; reopen: the saved one
--   MORVEK_BPM      the session's tempo (create)
--   MORVEK_PRESET   a preset to choose from Ardour's list, by its label
--   MORVEK_SET      parameters to set through Ardour's controls: "Name=value;..."
--   MORVEK_EXPORT   export the session's four bars to this WAV file's name
--   MORVEK_SAVE     "1": save the session
--   MORVEK_PRINT    parameters whose values to print: "Name;Name"
-- The notes come from the Lua DSP script "morvek test phrase" in the private
-- home's script folder, placed before the instrument.

local function env(name, fallback)
	local v = os.getenv(name)
	if v == nil or v == "" then return fallback end
	return v
end

local function split(text, sep)
	local out = {}
	for item in string.gmatch(text, "[^" .. sep .. "]+") do out[#out + 1] = item end
	return out
end

local format = env("MORVEK_FORMAT", "LV2")
local dir = env("MORVEK_DIR")
local bpm = tonumber(env("MORVEK_BPM", "120"))
local rate = 48000

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_buffer_size(512)

local s
if env("MORVEK_ACTION", "create") == "create" then
	s = create_session(dir, "morvek", rate)
else
	s = load_session(dir, "morvek")
end
assert(s, "no session")

local function synthOf(route)
	local i = 0
	while true do
		local proc = route:nth_plugin(i)
		if proc:isnil() then return nil end
		local insert = proc:to_insert()
		if insert:plugin(0):name():find("morvek") then return insert end
		i = i + 1
	end
end

local track
if env("MORVEK_ACTION", "create") == "create" then
	local tm = Temporal.TempoMap.write_copy()
	tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(tm)

	local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local info = ARDOUR.LuaAPI.new_plugin_info("morvek one", kind)
	assert(not info:isnil(), "Ardour does not list morvek one as " .. format)
	print("listed: " .. info.name .. " (" .. format .. ")")

	local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
		ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1, "synth",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	track = tracks:front()
	local phrase = ARDOUR.LuaAPI.new_luaproc(s, "morvek test phrase")
	assert(not phrase:isnil(), "no phrase script")
	assert(track:add_processor_by_index(phrase, 0, nil, true) == 0, "phrase not added")
else
	track = s:route_by_name("synth"):to_track()
end
local synth = synthOf(track)
assert(synth, "no morvek one on the track")
local plugin = synth:plugin(0)

local preset = env("MORVEK_PRESET")
if preset then
	local record = plugin:preset_by_label(preset)
	assert(record, "no preset " .. preset)
	assert(plugin:load_preset(record), "preset not loaded")
	print("preset: " .. preset)
end

-- A control input by its label.
local function controlIndex(label)
	local n = 0
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
			if plugin:parameter_label(i) == label then return n end
			n = n + 1
		end
	end
	error("no control " .. label)
end

for _, item in ipairs(split(env("MORVEK_SET", ""), ";")) do
	local name, value = string.match(item, "^(.-)=(.*)$")
	assert(ARDOUR.LuaAPI.set_processor_param(synth, controlIndex(name), tonumber(value)), "cannot set " .. name)
	print("set: " .. name .. " = " .. value)
end

for _, name in ipairs(split(env("MORVEK_PRINT", ""), ";")) do
	local _, ok = ARDOUR.LuaAPI.get_processor_param(synth, controlIndex(name), true)
	local value = ARDOUR.LuaAPI.get_processor_param(synth, controlIndex(name), true)
	print("value: " .. name .. " = " .. tostring(value))
end

if env("MORVEK_SAVE") == "1" then
	assert(s:save_state("", false, false, false, false, false) == 0, "not saved")
	print("saved")
end

local wav = env("MORVEK_EXPORT")
if wav then
	-- Four bars and a second of release.
	local length = math.floor(16 * 60 / bpm * rate + rate)
	local ex = s:simple_export()
	assert(ex:set_preset("6f5d4a7e-9a43-4bb6-9a0e-6d0a5c1e7f01"), "no export preset")
	ex:set_folder(dir .. "/export")
	ex:set_name(wav)
	ex:set_range(Temporal.timepos_t(0), Temporal.timepos_t(length))
	assert(ex:run_export(), "export failed")
	print("exported: " .. wav)
end

close_session()
quit()
