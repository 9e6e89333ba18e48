/*
 * Runs the header's menu. It builds the popup from the undo history, maps each chosen item to a
 * file chooser, and hands the chosen file to a step that reads or writes through the panel
 * service. Every dialog is asynchronous, so each callback holds a SafePointer and does nothing
 * once the menu is gone. Imports read the whole file before anything changes; a program import
 * then asks for a slot and, if that slot is stored, for confirmation, while a bank import asks
 * once. Failures go to tell and questions to confirm or chooseSlot.
 */
#include "editor/HeaderMenu.h"

#include "presets/PresetFile.h"
#include "presets/UserBank.h"

namespace morvek::ui
{

namespace
{

juce::String ellipsis(const char* text)
{
    return juce::String(text) + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"));
}

juce::String slotName(int slotNumber)
{
    // Three-digit slot labels: slot 7 reads "USER 007".
    return "USER " + juce::String(slotNumber).paddedLeft('0', 3);
}

// The folder the file choosers open in: the last one used, else Documents.
juce::File& lastFolder()
{
    // A function-local static, so one remembered folder is shared by every menu in the process and
    // is set on first use.
    static juce::File folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return folder;
}

juce::String fileNameFor(const juce::String& programName)
{
    // Trims the program name and makes it legal for a file. A name that ends up empty becomes
    // "program", and then the program extension is added.
    const juce::String name = juce::File::createLegalFileName(programName.trim());
    return (name.isEmpty() ? juce::String("program") : name) + presetfile::programExtension;
}

void showMessage(const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
}

void askOkCancel(const juce::String& question, std::function<void(bool)> answer)
{
    // OK returns 1 and Cancel 0, so any nonzero result counts as yes.
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "morvek one", question, "OK", "Cancel", nullptr,
        juce::ModalCallbackFunction::create([answer](int r) { answer(r != 0); }));
}

} // namespace

HeaderMenu::HeaderMenu(MorvekOneAudioProcessor& p, std::function<int()> selected)
    : juce::TextButton("..."), tell(showMessage), confirm(askOkCancel), processor(p), service(p.panelService),
      selectedSlot(std::move(selected))
{
    // Set in the body because it calls a member; tell and confirm start as the plain dialogs
    // above.
    chooseSlot = [this](int offered, std::function<void(int)> chosen)
    { askSlot(offered, std::move(chosen)); };
    setTooltip("Undo, redo and preset files");
    // Once the panel is up: a file of the user's that could not be read at
    // start, and where it was kept: told once, in the first panel of this instance.
    juce::Component::SafePointer<HeaderMenu> self(this);
    // Deferred to the message loop so the notice shows after construction finishes; the
    // SafePointer drops it if the menu is deleted first.
    juce::MessageManager::callAsync(
        [self]
        {
            if (self == nullptr)
                return;
            if (const juce::String notice = self->processor.presets.takeNotice(); notice.isNotEmpty())
                self->tell("Your files", notice);
        });
}

HeaderMenu::~HeaderMenu() = default;

juce::PopupMenu HeaderMenu::menu() const
{
    const auto& undo = processor.panelUndo;
    juce::PopupMenu m;
    // Undo and redo are greyed out when the history has nothing to offer, and name the step when
    // it does.
    m.addItem(undoItem, undo.canUndo() ? "Undo " + undo.undoName() : juce::String("Undo"), undo.canUndo());
    m.addItem(redoItem, undo.canRedo() ? "Redo " + undo.redoName() : juce::String("Redo"), undo.canRedo());
    m.addSeparator();
    m.addItem(exportProgramItem, ellipsis("Export program"));
    m.addItem(importProgramItem, ellipsis("Import into slot"));
    m.addSeparator();
    m.addItem(exportBankItem, ellipsis("Export user bank"));
    m.addItem(importBankItem, ellipsis("Import user bank"));
    m.addSeparator();
    m.addItem(importMidiItem, ellipsis("Import MIDI into pattern"));
    return m;
}

void HeaderMenu::clicked()
{
    juce::Component::SafePointer<HeaderMenu> self(this);
    // The menu is shown asynchronously; a dismissed menu passes 0, which perform ignores.
    menu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                         [self](int item)
                         {
                             if (self != nullptr)
                                 self->perform(item);
                         });
}

void HeaderMenu::perform(int item)
{
    switch (item)
    {
        case undoItem:
            service.undo();
            return;
        case redoItem:
            service.redo();
            return;
        case exportProgramItem:
            // Proposes a file named after the current sound, in the last folder used.
            chooseFile("Export program", true,
                       lastFolder().getChildFile(fileNameFor(processor.presets.currentSound().name)),
                       [this](const juce::File& f) { exportProgramTo(f); });
            return;
        case importProgramItem:
            chooseFile("Import program into a user slot", false, lastFolder(),
                       [this](const juce::File& f) { importProgramFrom(f); });
            return;
        case exportBankItem:
            chooseFile("Export user bank", true, lastFolder().getChildFile("morvek_one_user_bank.xml"),
                       [this](const juce::File& f) { exportBankTo(f); });
            return;
        case importBankItem:
            chooseFile("Import user bank", false, lastFolder(),
                       [this](const juce::File& f) { importBankFrom(f); });
            return;
        case importMidiItem:
            chooseFile(
                "Import MIDI into pattern", false, lastFolder(),
                [this](const juce::File& f) { importMidiFrom(f); }, "*.mid;*.midi");
            return;
        default:
            return;
    }
}

void HeaderMenu::chooseFile(const juce::String& title, bool saving, const juce::File& proposed,
                            std::function<void(const juce::File&)> then, const juce::String& filePatterns)
{
    // Explicit patterns win. A save whose proposed file has the program extension offers only that
    // extension, and everything else offers both preset file types.
    const juce::String patterns = filePatterns.isNotEmpty() ? filePatterns
                                  : saving && proposed.hasFileExtension(presetfile::programExtension)
                                      ? "*" + juce::String(presetfile::programExtension)
                                      : "*.morvek;*.xml";
    // Held as a member so the chooser stays alive while its asynchronous dialog is open.
    chooser = std::make_unique<juce::FileChooser>(title, proposed, patterns);
    const int flags =
        saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
               : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<HeaderMenu> self(this);
    chooser->launchAsync(flags | juce::FileBrowserComponent::canSelectFiles,
                         [self, then](const juce::FileChooser& fc)
                         {
                             const juce::File file = fc.getResult();
                             // A cancelled chooser returns an empty File, which leaves the folder
                             // and everything else unchanged.
                             if (self == nullptr || file == juce::File())
                                 return;
                             // The folder is remembered before the step runs, so it is kept even
                             // when that step fails.
                             lastFolder() = file.getParentDirectory();
                             then(file);
                         });
}

void HeaderMenu::exportProgramTo(const juce::File& file)
{
    const juce::Result written = service.exportProgram(file);
    if (written.failed())
        tell("Export program", written.getErrorMessage());
}

void HeaderMenu::importProgramFrom(const juce::File& file)
{
    PresetData program;
    // The file is read fully first; a bad file is reported and no slot is asked for.
    const auto result = PanelService::readProgram(file, program);
    if (!result.ok)
    {
        tell("Import program", result.error);
        return;
    }
    juce::Component::SafePointer<HeaderMenu> self(this);
    // Offers the selector's slot, or slot 1 when no selector function was given; an answer outside
    // 1..numUser is dropped.
    chooseSlot(selectedSlot ? selectedSlot() : 1,
               [self, program](int slotNumber)
               {
                   if (self != nullptr && slotNumber >= 1 && slotNumber <= PresetManager::numUser)
                       self->importInto(program, slotNumber);
               });
}

void HeaderMenu::importInto(PresetData program, int slotNumber)
{
    if (service.slotIsFree(slotNumber))
    {
        import(std::move(program), slotNumber);
        return;
    }
    // The held program is read only to name it in the question.
    const PresetData& held = processor.presets.program(PanelService::userProgram(slotNumber));
    juce::Component::SafePointer<HeaderMenu> self(this);
    confirm(slotName(slotNumber) + " holds \"" + juce::String(held.name) + "\". Replace it with \"" +
                juce::String(program.name) + "\"?",
            [self, program, slotNumber](bool replace)
            {
                if (self != nullptr && replace)
                    self->import(program, slotNumber);
            });
}

void HeaderMenu::import(PresetData program, int slotNumber)
{
    const juce::Result stored = service.importProgram(std::move(program), slotNumber);
    if (stored.failed())
        tell("Import into slot", stored.getErrorMessage());
}

void HeaderMenu::exportBankTo(const juce::File& file)
{
    const juce::Result written = service.exportBank(file);
    if (written.failed())
        tell("Export user bank", written.getErrorMessage());
}

void HeaderMenu::importMidiFrom(const juce::File& file)
{
    // Any step recording under way ends before the import touches the patterns.
    processor.stepRecord.stop();
    const auto imported = service.importMidiClip(file, (int)processor.rawValue("arp_rate"));
    // Stays quiet on a full import. A successful message about dropped notes gets a closing
    // period, and a failure message is shown as given.
    if (!imported.ok || imported.droppedNotes > 0)
        tell("Import MIDI into pattern", imported.message + (imported.ok ? "." : ""));
}

void HeaderMenu::importBankFrom(const juce::File& file)
{
    std::vector<PresetData> slots;
    const auto result = PanelService::readBank(file, slots);
    if (!result.ok)
    {
        tell("Import user bank", result.error);
        return;
    }
    // The count and the place where the current bank's copy will go are both put in the question
    // before anything is replaced.
    const int stored = PanelService::storedCount(slots);
    const juce::File bank = PresetManager::bankFile();
    juce::Component::SafePointer<HeaderMenu> self(this);
    confirm("Replace all 100 user slots with the " + juce::String(stored) + " programs of \"" +
                file.getFileName() + "\"? The current bank is kept beside it as a copy (" +
                userbank::nextCopyOf(bank).getFileName() + ") in " +
                bank.getParentDirectory().getFullPathName() + ".",
            [self, slots, file](bool replace)
            {
                if (self == nullptr || !replace)
                    return;
                const juce::Result replaced = self->service.importBank(slots);
                if (replaced.failed())
                    self->tell("Import user bank", replaced.getErrorMessage());
            });
}

void HeaderMenu::askSlot(int offered, std::function<void(int)> chosen)
{
    // Owned by slotDialog rather than the modal manager, since the final false passed to
    // enterModalState leaves deletion to the owner.
    slotDialog = std::make_unique<juce::AlertWindow>(
        "Import into slot", "Store the program in which user slot?", juce::MessageBoxIconType::NoIcon, this);
    juce::StringArray names;
    for (int s = 1; s <= PresetManager::numUser; ++s)
    {
        const juce::String held = processor.presets.program(PanelService::userProgram(s)).name;
        // Each entry shows its slot and either "(free)" or the name of the program it holds; entry
        // i is slot i + 1.
        names.add(slotName(s) + (service.slotIsFree(s) ? juce::String(" (free)") : "  " + held));
    }
    slotDialog->addComboBox("slot", names);
    // Clamped to the 100 listed slots: an offered 0 selects slot 1, and 150 selects slot 100.
    slotDialog->getComboBoxComponent("slot")->setSelectedItemIndex(juce::jlimit(1, 100, offered) - 1);
    slotDialog->addButton("Import", 1, juce::KeyPress(juce::KeyPress::returnKey));
    slotDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<HeaderMenu> self(this);
    slotDialog->enterModalState(
        true,
        juce::ModalCallbackFunction::create(
            [self, chosen](int result)
            {
                if (self == nullptr || self->slotDialog == nullptr)
                    return;
                // Read before reset, since reset destroys the combo box. Return gives 1, Escape or
                // Cancel gives 0, and only 1 passes the slot on.
                const int slot = self->slotDialog->getComboBoxComponent("slot")->getSelectedItemIndex() + 1;
                self->slotDialog.reset();
                if (result == 1)
                    chosen(slot);
            }),
        false);
}

} // namespace morvek::ui
