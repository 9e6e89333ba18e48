-- One headless Ardour session with morvek one on a MIDI track, for ardour7-lua.
-- Driven by the environment (see ardour.sh):
--   MORVEK_FORMAT   LV2 or VST3
--   MORVEK_DIR      the session's folder (made by "create", read by "reopen")
--   MORVEK_ACTION   create: a new session; reopen: the saved one
--   MORVEK_BPM      the session's tempo (create)
--   MORVEK_PRESET   a preset to choose from Ardour's list, by its label
--   MORVEK_SET      parameters to set through Ardour's controls, each as a
--                   fraction of its range: "id:Name=fraction;..."
--   MORVEK_EXPORT   export the session's four bars to this WAV file's name
--   MORVEK_FROM_BAR the bar (4/4, from 1) the export's four bars start at
--   MORVEK_SAVE     "1": save the session
--   MORVEK_PRINT    parameters whose values to print: "id:Name;id:Name"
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
		if insert:plugin(0):name() == "morvek one" then return insert end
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

-- Waits for eight process cycles; a loaded machine may take long for them,
-- and going on without them would edit or save before the plug-in heard.
local function settle(what)
	assert(ARDOUR.LuaAPI.wait_for_process_callback(8, 60000), "no process cycles for " .. what)
end

local preset = env("MORVEK_PRESET")
if preset then
	local record = plugin:preset_by_label(preset)
	assert(record, "no preset " .. preset)
	assert(plugin:load_preset(record), "preset not loaded")
	print("preset: " .. preset)
	-- A VST3 program change reaches the plug-in in a process call: let it
	-- arrive before anything is edited, as it does for a user.
	settle("the preset")
end

-- A parameter's control as Ardour's generic controls reach it: for LV2 a
-- property ("property-<URI>"), for VST3 a parameter by its name.
local controls = track:nth_plugin(0):to_automatable()
for i = 0, 16 do
	local proc = track:nth_plugin(i)
	if proc:isnil() then break end
	if proc:to_insert():plugin(0):name() == "morvek one" then controls = proc:to_automatable() end
end

local function control(key)
	local id, name = string.match(key, "^(.-):(.*)$")
	for param in controls:all_automatable_params():iter() do
		local c = controls:automation_control(param, false)
		if not c:isnil() and (c:name() == name or c:name():sub(-#id - 1) == ":" .. id) then return c end
	end
	error("no control " .. key)
end

-- Values are given as a fraction of the control's range.
for _, item in ipairs(split(env("MORVEK_SET", ""), ";")) do
	local key, fraction = string.match(item, "^(.-)=(.*)$")
	local c = control(key)
	c:set_value(c:lower() + tonumber(fraction) * (c:upper() - c:lower()), PBD.GroupControlDisposition.NoGroup)
	print("set: " .. key .. " = " .. c:get_value())
end
-- An LV2 host sends the new values in the next process call: let them
-- arrive before the session is saved, as they do for a user.
settle("the values")

for _, key in ipairs(split(env("MORVEK_PRINT", ""), ";")) do
	print(string.format("value: %s = %.4f", key, control(key):get_value()))
end

if env("MORVEK_SAVE") == "1" then
	assert(s:save_state("", false, false, false, false, false) == 0, "not saved")
	print("saved")
end

local wav = env("MORVEK_EXPORT")
if wav then
	-- Four bars and a second of release.
	local length = math.floor(16 * 60 / bpm * rate + rate)
	local start = math.floor(4 * (tonumber(env("MORVEK_FROM_BAR", "1")) - 1) * 60 / bpm * rate + 0.5)
	local ex = s:simple_export()
	assert(ex:set_preset("6f5d4a7e-9a43-4bb6-9a0e-6d0a5c1e7f01"), "no export preset")
	ex:set_folder(dir .. "/export-" .. wav)
	ex:set_name(wav)
	ex:set_range(start, start + length)
	assert(ex:run_export(), "export failed")
	print("exported: " .. wav)
end

-- Everything asked is done; what follows is Ardour closing.
print("done")
close_session()
quit()
