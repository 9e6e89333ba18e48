/*
 * Builds the whole instrument panel. The constructor initialiser creates every child from the
 * processor's shared state. A fixed series of place and add calls then sets absolute bounds, wires
 * callbacks, and adds the children in an order that decides which one lies on top. Finally the
 * panel registers with the panel service. Most actions, such as program loads, pattern edits, undo
 * and redo, sound slots and saving, go through that service. programChanged refreshes the preset
 * display and the pattern tools. The look-and-feel is installed on the panel here and removed in
 * the destructor.
 */
#include "editor/MorvekPanel.h"

#include "editor/PanelActions.h"

namespace morvek::ui
{

MorvekPanel::MorvekPanel(MorvekOneAudioProcessor& p)
    : processor(p), service(p.panelService), tubeBay(p), oled(p), meter(p), nameEditor(juce::String()),
      prevButton("<"), nextButton(">"), saveButton("SAVE"), slotAButton("A"), slotBButton("B"),
      randomButton("GEN"), clearButton("CLR"), slotBox(juce::String()),
      headerMenu(p, [this] { return slotBox.getSelectedId(); }),
      stepGrid(
          &p.patterns, [&p] { return (int)p.rawValue("ptn_select"); },
          [&p]
          {
              // The grid shows a playing step only while the arpeggiator plays the pattern being
              // edited; otherwise it gets −1.
              return p.engine.arpeggiator().playingPattern() == (int)p.rawValue("ptn_select")
                         ? actions::playingStep(p)
                         : -1;
          }),
      patternTools(p.panelService, p.patterns, *p.apvts.getParameter("ptn_select")),
      chainEditor(p.panelService, p.patterns),
      midiTile([&p](int bars) { return exportArpeggio(p, bars); }, p.midiTileBars),
      pitchBendWheel(true, [&p](float v) { p.pitchWheel.store(v); }),
      modulationWheel(false, [&p](float v) { p.modWheel.store(v); }),
      keyboard(p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard), learnOverlay(p.midiLearn),
      browser(p.presets, p.panelService), generateButton("GENERATOR"),
      generatorView(p.panelService,
                    [&p] { return p.patterns.load().lengthOf((int)p.rawValue("ptn_select")); }),
      background(juce::Image::RGB, [this](juce::Graphics& g) { paintBackground(g); })
{
    // The look-and-feel is installed on the panel before the children are added, so they inherit
    // it.
    setLookAndFeel(&lookAndFeel);
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // The size must be set before the place calls: placeLearnOverlay sizes the overlay from
    // getLocalBounds.
    setSize(width, height);
    placeHeader();
    placePresetControls();
    wireActions();
    addSoundControls();
    placePatternButtons();
    placePatternTools();
    placeStepRecord();
    addEffectsControls();
    placeKeyboard();
    placeLearnOverlay();
    placeBrowser();
    placeGenerator();
    placeSoundSlots();
    // The display is filled before listening starts, so the first shown state does not wait for a
    // service change.
    refreshPresetDisplay();
    service.addListener(this);
}

MorvekPanel::~MorvekPanel()
{
    // The panel leaves the service first, so the service cannot call into a panel that is half
    // destroyed.
    service.removeListener(this);
    // The look-and-feel member is destroyed before the Component base, so
    // neither this panel nor a child may still refer to it by then.
    setLookAndFeel(nullptr);
}

void MorvekPanel::placeHeader()
{
    addAndMakeVisible(tubeBay);
    tubeBay.setBounds(310, 20, 252, 112);
    tubeBay.paintBackdrop = [this](juce::Graphics& g)
    {
        // Shifting the origin by the tube bay's own position makes the panel background line up
        // behind it.
        g.setOrigin(-tubeBay.getPosition());
        background.draw(g, width, height);
    };
    addAndMakeVisible(oled);
    oled.setBounds(572, 20, 330, 112);
    addAndMakeVisible(meter);
    meter.setBounds(1150, 30, 24, 92);

    // Added after the OLED, so it lies on top of the screen's first line.
    // Room for 22 characters; A/B sits right of it.
    nameEditor.setBounds(580, 24, 222, 26);
    nameEditor.setFont(ui::mono(17.0f));
    nameEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor.setColour(juce::TextEditor::textColourId, ui::col::amber);
    nameEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour(juce::TextEditor::focusedOutlineColourId, alpha(ui::col::orange, 0x99));
    nameEditor.setColour(juce::TextEditor::highlightColourId, alpha(ui::col::red, 0x80));
    nameEditor.setIndents(2, 2);
    // The editor accepts at most 22 characters, matching the room left by the A/B switch.
    nameEditor.setInputRestrictions(22);
    addAndMakeVisible(nameEditor);
}

void MorvekPanel::placePresetControls()
{
    addAndMakeVisible(prevButton);
    prevButton.setBounds(580, 102, 32, 22);
    addAndMakeVisible(nextButton);
    nextButton.setBounds(616, 102, 32, 22);
    slotBox.setBounds(654, 102, 84, 22);
    addAndMakeVisible(saveButton);
    saveButton.setBounds(744, 102, 62, 22);
    saveButton.setColour(juce::TextButton::buttonColourId, ui::col::red);
    addAndMakeVisible(headerMenu);
    headerMenu.setBounds(810, 102, 30, 22);

    // Slot IDs run from 1 to numUser, labelled with three digits, such as "USER 001" or "USER
    // 012".
    for (int i = 1; i <= PresetManager::numUser; ++i)
        slotBox.addItem("USER " + juce::String(i).paddedLeft('0', 3), i);
    // Choosing slot 1 without notification avoids loading it while the panel is built.
    slotBox.setSelectedId(1, juce::dontSendNotification);
    addAndMakeVisible(slotBox);
}

void MorvekPanel::wireActions()
{
    auto& s = service;
    prevButton.onClick = [this] { stepProgram(-1); };
    nextButton.onClick = [this] { stepProgram(1); };
    oled.onPresetLineClick = [this] { browser.open(); };
    // Picking a slot loads that user program at once; userProgram maps the slot ID to a program
    // index.
    slotBox.onChange = [this] { service.loadProgram(PanelService::userProgram(slotBox.getSelectedId())); };
    saveButton.onClick = [this] { saveToSlot(); };
    randomButton.onClick = [&s] { s.randomizePattern(); };
    clearButton.onClick = [&s] { s.clearPattern(); };
    optionsButton.onClick = [this] { stepGrid.setOptionsMode(optionsButton.getToggleState()); };
    stepGrid.onEditBegin = [&s] { s.beginPatternEdit(); };
    stepGrid.onEditEnd = [&s](const juce::String& name) { s.endPatternEdit(name); };
}

void MorvekPanel::stepProgram(int direction)
{
    // Without a narrowing filter, the arrows step through all programs; otherwise they step within
    // the browser's current search results.
    if (!browser.filter().narrows())
    {
        if (direction < 0)
            service.loadPreviousProgram();
        else
            service.loadNextProgram();
        return;
    }
    const auto found = programsearch::find(processor.presets.factory, processor.presets.user,
                                           browser.filter(), browser.favourites());
    // A negative result means there is nothing to step to, and then nothing loads.
    if (const int program = programsearch::step(found, processor.presets.current, direction); program >= 0)
        service.loadProgram(program);
}

bool MorvekPanel::keyPressed(const juce::KeyPress& key)
{
    // The key code is compared in both cases.
    const bool f = key.getKeyCode() == 'F' || key.getKeyCode() == 'f';
    if (f && key.getModifiers().isCommandDown())
    {
        browser.open();
        return true;
    }
    const bool z = key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    if (!z || !key.getModifiers().isCommandDown())
        return false;
    // Cmd+Shift+Z redoes and Cmd+Z undoes; every other key returns false so it passes on.
    if (key.getModifiers().isShiftDown())
        service.redo();
    else
        service.undo();
    return true;
}

void MorvekPanel::placePatternButtons()
{
    randomButton.setBounds(562, 368, 62, 24);
    randomButton.setButtonText("RANDOM");
    addAndMakeVisible(randomButton);
    clearButton.setBounds(562, 400, 62, 24);
    clearButton.setButtonText("CLEAR");
    addAndMakeVisible(clearButton);
    stepGrid.setBounds(22, 456, 700, 90);
    addAndMakeVisible(stepGrid);
    // Under the grid: its rows switch to the steps' options.
    optionsButton.setBounds(140, 554, 56, 22);
    optionsButton.setButtonText("OPTS");
    optionsButton.setComponentID("step_options");
    optionsButton.setClickingTogglesState(true);
    optionsButton.setColour(juce::TextButton::buttonOnColourId, ui::col::red);
    optionsButton.setColour(juce::TextButton::textColourOnId, ui::col::cream);
    addAndMakeVisible(optionsButton);
    // In the switch row, right of ACID PTN.
    midiTile.setComponentID("midi_tile");
    midiTile.setBounds(298, 432, 96, 22);
    addAndMakeVisible(midiTile);
}

void MorvekPanel::placePatternTools()
{
    // The right part of the row under the step grid.
    patternTools.setBounds(300, 554, 422, 22);
    addAndMakeVisible(patternTools);
    // Over the step grid's right part, above the tools' row, so the chain's
    // display stays in view under it.
    chainEditor.setBounds(300, 458, 422, 92);
    addChildComponent(chainEditor);
    patternTools.onOpenChain = [this] { chainEditor.open(); };
    // This looks the component up by ID among the children already added; it is null if none has
    // that ID, which refreshPatternTools checks.
    patternButtons = dynamic_cast<PatternButtons*>(findChildWithID("ptn_select"));
    chainEditor.onChange = [this] { refreshPatternTools(); };
}

PatternButtons::View MorvekPanel::sequencerView() const
{
    const auto& arp = processor.engine.arpeggiator();
    PatternButtons::View view;
    // The view is read from the arpeggiator at call time, so it reflects the pattern and chain
    // position playing now.
    view.playing = arp.playingPattern();
    view.chainPosition = arp.playingChainPosition();
    view.chainLetters = processor.patterns.load().chainText();
    return view;
}

void MorvekPanel::placeStepRecord()
{
    auto& record = processor.stepRecord;
    recButton.setButtonText("REC");
    recButton.setComponentID("step_rec");
    recButton.setTooltip("Step record: each note played writes the next step of the edited pattern; "
                         "a note held into the next slides, velocity 100 and up accents");
    recButton.setColour(juce::TextButton::buttonOnColourId, col::red);
    recButton.setBounds(22, 554, 56, 22);
    recButton.onClick = [this, &record]
    {
        // The button toggles the take, then showStepRecord brings the button, REST and the watch
        // timer in line.
        if (record.recording())
            record.stop();
        else
            record.start();
        showStepRecord();
    };
    addAndMakeVisible(recButton);
    restButton.setButtonText("REST");
    restButton.setComponentID("step_rest");
    restButton.setTooltip("A silent step while recording, as the sustain pedal enters one");
    restButton.setBounds(82, 554, 50, 22);
    restButton.onClick = [this, &record]
    {
        record.rest();
        showStepRecord();
    };
    addAndMakeVisible(restButton);
    // The grid asks the recorder for the cursor whenever it calls this, never a stored copy.
    stepGrid.recordCursor = [&record] { return record.cursor(); };
    // A MIDI file dropped on the grid is imported through the header menu.
    stepGrid.onMidiFileDropped = [this](const juce::File& file) { headerMenu.importMidiFrom(file); };
    // While a take is open, the watch calls showStepRecord ten times a second, so a take that ends
    // by itself unlights REC.
    recordWatch.tick = [this] { showStepRecord(); };
    showStepRecord();
}

void MorvekPanel::showStepRecord()
{
    const bool recording = processor.stepRecord.recording();
    // Without notification, setting the toggle does not fire onClick, which would flip recording
    // again.
    recButton.setToggleState(recording, juce::dontSendNotification);
    restButton.setEnabled(recording);
    // A take may end by itself (its last step, a program load); the watch
    // runs only while one is open, so the panel at rest keeps no timer for it.
    if (recording && !recordWatch.isTimerRunning())
        recordWatch.startTimerHz(10);
    else if (!recording)
        recordWatch.stopTimer();
}

void MorvekPanel::placeKeyboard()
{
    pitchBendWheel.setBounds(24, 600, 34, 110);
    addAndMakeVisible(pitchBendWheel);
    modulationWheel.setBounds(62, 600, 34, 110);
    addAndMakeVisible(modulationWheel);

    keyboard.setColour(juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour(0xFFECE7DC));
    keyboard.setColour(juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour(0xFF121316));
    keyboard.setColour(juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour(0xFF9B968C));
    keyboard.setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId, alpha(ui::col::red, 0xCC));
    keyboard.setColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
                       alpha(ui::col::orange, 0x4C));
    // Notes 36 to 96 span C2 to C7 with middle C named C4. Those 36 white keys at 29.4 px each
    // take 1058.4 px of the 1070 px width.
    keyboard.setAvailableRange(36, 96);
    keyboard.setScrollButtonsVisible(false);
    keyboard.setKeyWidth(29.4f);
    keyboard.setOctaveForMiddleC(4);
    keyboard.setBounds(106, 600, 1070, 110);
    addAndMakeVisible(keyboard);
}

void MorvekPanel::placeLearnOverlay()
{
    // Last, so that its ring is drawn over every control.
    learnOverlay.setBounds(getLocalBounds());
    addAndMakeVisible(learnOverlay);
}

void MorvekPanel::placeBrowser()
{
    // Over the sections, leaving the header (whose display shows what the
    // browser loads) and the keyboard (to play it) in view; above the learn
    // overlay, which has nothing to ring there while it is open.
    browser.setBounds(12, 148, 1176, 400);
    // The browser is hidden until open().
    addChildComponent(browser);
}

void MorvekPanel::placeGenerator()
{
    generateButton.setButtonText("GENERATE");
    generateButton.setTooltip("Write the edited pattern in a scale from a seed");
    generateButton.setBounds(204, 554, 84, 22);
    generateButton.onClick = [this] { generatorView.open(); };
    addAndMakeVisible(generateButton);
    // Over the sections above the step grid, so the grid shows what it writes.
    generatorView.setBounds(22, 232, 700, 218);
    // The generator view is hidden until open().
    addChildComponent(generatorView);
}

void MorvekPanel::placeSoundSlots()
{
    // "A | B" as one switch of two halves, then the copy into the other.
    slotAButton.setBounds(806, 27, 20, 20);
    slotAButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    slotBButton.setBounds(826, 27, 20, 20);
    slotBButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    copySlotButton.setBounds(852, 27, 44, 20);
    for (auto* button : {&slotAButton, &slotBButton})
    {
        button->setColour(juce::TextButton::buttonOnColourId, ui::col::red);
        button->setColour(juce::TextButton::textColourOffId, ui::col::dim);
        button->setColour(juce::TextButton::textColourOnId, ui::col::cream);
    }
    const auto switchTo = [this](int slot)
    {
        // switchSoundSlot toggles between the slots, so it is called only when the clicked half is
        // not already active.
        if (service.soundSlot() != slot)
            service.switchSoundSlot();
    };
    slotAButton.onClick = [switchTo] { switchTo(0); };
    slotBButton.onClick = [switchTo] { switchTo(1); };
    copySlotButton.onClick = [this] { service.copySoundSlot(); };
    slotAButton.setTooltip("Sound slot A");
    slotBButton.setTooltip("Sound slot B");
    copySlotButton.setTooltip("Copy the slot in use into the other");
    addAndMakeVisible(slotAButton);
    addAndMakeVisible(slotBButton);
    addAndMakeVisible(copySlotButton);
}

void MorvekPanel::showSoundSlot()
{
    const int slot = service.soundSlot();
    // The halves reflect the service's slot, not the click itself.
    slotAButton.setToggleState(slot == 0, juce::dontSendNotification);
    slotBButton.setToggleState(slot == 1, juce::dontSendNotification);
    // 1 − slot turns 0 into 1 and 1 into 0, so the label reads from the slot in use to the other
    // one.
    copySlotButton.setButtonText(PanelService::slotName(slot) + juce::String::fromUTF8("\xe2\x86\x92") +
                                 PanelService::slotName(1 - slot));
}

void MorvekPanel::programChanged()
{
    refreshPresetDisplay();
    refreshPatternTools();
}

void MorvekPanel::refreshPatternTools()
{
    // A load, an undo or redo, or the chain's editor may change the lengths
    // and the chain, and with the chain what follows the playing pattern.
    patternTools.refresh();
    chainEditor.refresh();
    // This stays null when no pattern buttons were found.
    if (patternButtons != nullptr)
        patternButtons->refresh();
}

void MorvekPanel::refreshPresetDisplay()
{
    const int current = processor.presets.current;
    // Passing false sets the name without sending a text-change message.
    nameEditor.setText(juce::String(processor.presets.program(current).name), false);
    // Selecting without notification, so that no slot load follows.
    if (const int slot = PanelService::userSlot(current); slot > 0)
        slotBox.setSelectedId(slot, juce::dontSendNotification);
    showSoundSlot();
    repaint();
}

void MorvekPanel::saveToSlot()
{
    // Saves the name typed in the editor into the selected slot; if storing fails, the service's
    // error message is shown.
    const juce::Result stored = service.storeToSlot(slotBox.getSelectedId(), nameEditor.getText());
    if (stored.failed())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               "Slot kept in memory only", stored.getErrorMessage());
}

} // namespace morvek::ui
