/*
 * Implements the MIDI tile. A press that moves at least 5 px writes the arpeggio to a per-user
 * temporary folder and starts an external file drag. A press released inside the tile without
 * dragging steps the length instead. A popup-menu press offers a length submenu and a save that
 * goes through a file chooser. The length lives in the referenced bars, which the exporter reads
 * at each drag or save. Every asynchronous callback (drag end, menu, chooser, replace box)
 * captures the shared alive flag, which the destructor clears, and returns early once the flag is
 * false.
 */
#include "editor/MidiTile.h"

#include "editor/Theme.h"

namespace morvek::ui
{

namespace
{
constexpr int dragThreshold = 5; // pixels of movement that make a press a drag
// Length items use the ID lengthItemBase plus the bar count, so 4 bars becomes 104; this never
// collides with saveItem (1) or with 0, which a dismissed menu returns.
constexpr int saveItem = 1;
constexpr int lengthItemBase = 100;

juce::String lengthText(int bars)
{
    // For example, 1 gives "1 BAR" and 4 gives "4 BARS".
    return juce::String(bars) + (bars == 1 ? " BAR" : " BARS");
}

// A tiny page with a folded corner and two note heads: a file to be dragged.
void drawFileGlyph(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    juce::Path page;
    const float fold = 3.0f;
    // The outline runs clockwise from the top-left corner and cuts off the top-right corner by
    // fold pixels.
    page.startNewSubPath(box.getX(), box.getY());
    page.lineTo(box.getRight() - fold, box.getY());
    page.lineTo(box.getRight(), box.getY() + fold);
    page.lineTo(box.getRight(), box.getBottom());
    page.lineTo(box.getX(), box.getBottom());
    page.closeSubPath();
    g.setColour(colour);
    g.strokePath(page, juce::PathStrokeType(1.0f));
    const float cx = box.getCentreX();
    const float cy = box.getCentreY() + 1.5f;
    // Two note heads with stems joined by a slanted beam, drawn relative to the page's centre.
    g.fillEllipse(cx - 3.2f, cy, 2.6f, 2.2f);
    g.fillEllipse(cx + 0.4f, cy - 1.0f, 2.6f, 2.2f);
    g.drawLine(cx - 0.6f, cy + 1.0f, cx - 0.6f, cy - 4.0f, 0.8f);
    g.drawLine(cx + 3.0f, cy, cx + 3.0f, cy - 5.0f, 0.8f);
    g.drawLine(cx - 0.6f, cy - 4.0f, cx + 3.0f, cy - 5.0f, 0.8f);
}
} // namespace

// Only a reference to the length is kept, so the caller's int must outlive the tile.
MidiTile::MidiTile(Exporter exporterToUse, int& length) : exporter(std::move(exporterToUse)), bars(length)
{
    // JUCE builds its dragging hand from GIF data through a loader that reads
    // outside its table (seen by the sanitizers); the pointing hand is the
    // system's own cursor.
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The flag is cleared, not freed: callbacks still holding a copy of the shared pointer see false
// and do nothing.
MidiTile::~MidiTile()
{
    *alive = false;
}

int MidiTile::nextLength(int current) noexcept
{
    // This returns the first option above current and wraps to the first option past the largest;
    // with the options 1, 2, 4, 8, an input of 8 gives 1 and an input of 3 gives 4.
    for (const int option : arpExportBars)
        if (option > current)
            return option;
    return arpExportBars[0];
}

juce::File MidiTile::dragFolder()
{
    // One folder per user: the temporary folder is shared by everyone.
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("morvek-one-midi-" + juce::SystemStats::getLogonName());
}

juce::File MidiTile::writeDragFile() const
{
    // The export runs on every drag, so the file carries the pattern as it stands when the drag
    // starts.
    const auto result = exporter(bars);
    const auto folder = dragFolder();
    const auto file = folder.getChildFile(result.fileName);
    // createDirectory reports success for a folder that already exists. Any failure returns a
    // default File, which startDrag rejects through existsAsFile.
    if (!folder.createDirectory() || !writeMidiFile(result.file, file))
        return {};
    return file;
}

void MidiTile::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    // The hover state comes from isMouseOver, which is why mouseEnter and mouseExit only repaint.
    const bool lit = pressed || isMouseOver();
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)(pressed ? 0x8C : 0x73)));
    g.fillRoundedRectangle(r, 4.0f);
    // The outline is orange while pressed, dim while hovered, and dark grey otherwise.
    g.setColour(pressed ? col::orange : lit ? col::dim : juce::Colour(0xFF3A3D44));
    g.drawRoundedRectangle(r, 4.0f, 1.1f);

    drawFileGlyph(g, {r.getX() + 6.0f, r.getCentreY() - 6.0f, 10.0f, 12.0f}, lit ? col::orange : col::dim);

    g.setColour(lit ? col::cream : col::dim);
    // Tiles taller than 20 px get the larger font.
    g.setFont(font(r.getHeight() > 20.0f ? 11.0f : 10.0f));
    // The text starts 20 px in, clear of the glyph, which ends at 16 px.
    const juce::Rectangle<float> text{r.getX() + 20.0f, r.getY(), r.getWidth() - 24.0f, r.getHeight()};
    g.drawText("MIDI", text, juce::Justification::centredLeft, false);
    g.setColour(col::amber);
    g.setFont(mono(9.5f));
    g.drawText(lengthText(bars), text, juce::Justification::centredRight, false);
}

void MidiTile::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void MidiTile::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void MidiTile::mouseDown(const juce::MouseEvent& e)
{
    dragStarted = false;
    // A menu press shows the menu and leaves pressed false, so the drag and release that follow do
    // nothing.
    if (e.mods.isPopupMenu())
    {
        showMenu();
        return;
    }
    pressed = true;
    repaint();
}

void MidiTile::mouseDrag(const juce::MouseEvent& e)
{
    // Only one drag starts per press, and only after 5 px of movement.
    if (!pressed || dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;
    dragStarted = true;
    startDrag();
}

void MidiTile::mouseUp(const juce::MouseEvent& e)
{
    if (!pressed)
        return;
    pressed = false;
    // Releasing outside the tile, or after a drag, leaves the length unchanged.
    if (!dragStarted && getLocalBounds().contains(e.getPosition()))
        bars = nextLength(bars);
    repaint();
}

void MidiTile::startDrag()
{
    const auto file = writeDragFile();
    // When writing fails, no drag starts; the tile stays pressed until mouseUp, which then skips
    // the length step because dragStarted is set.
    if (!file.existsAsFile())
        return;
    // A percent-encoded file URI: X11 passes a path on as "file://" + path,
    // which breaks at the spaces of our names.
    juce::DragAndDropContainer::performExternalDragDropOfFiles({juce::URL(file).toString(false)}, false, this,
                                                               [this, alive = alive]
                                                               {
                                                                   // This runs when the drag finishes and clears the
                                                                   // pressed look; the flag covers a tile that was
                                                                   // deleted during the drag.
                                                                   if (!*alive)
                                                                       return;
                                                                   pressed = false;
                                                                   repaint();
                                                               });
}

void MidiTile::showMenu()
{
    juce::PopupMenu lengths;
    for (const int option : arpExportBars)
        lengths.addItem(lengthItemBase + option, lengthText(option), true, option == bars);
    juce::PopupMenu menu;
    menu.addItem(saveItem, juce::String::fromUTF8("Save as MIDI file\xe2\x80\xa6"));
    menu.addSubMenu("Length", lengths);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [this, alive = alive](int chosen)
                       {
                           // Zero means the menu was dismissed.
                           if (!*alive || chosen == 0)
                               return;
                           if (chosen == saveItem)
                               saveAs();
                           else
                               bars = chosen - lengthItemBase;
                           repaint();
                       });
}

void MidiTile::saveAs()
{
    // The file is exported when the menu item is chosen; the chooser's callback later writes this
    // copy, not any later edits.
    const auto result = exporter(bars);
    const auto start =
        juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile(result.fileName);
    // The chooser is kept as a member so it lives while its dialog is open; calling saveAs again
    // replaces it.
    chooser = std::make_unique<juce::FileChooser>("Save the arpeggio as a MIDI file", start, "*.mid");
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync(flags,
                         [alive = alive, midi = result.file](const juce::FileChooser& fc)
                         {
                             const auto chosen = fc.getResult();
                             // A default File means the dialog was cancelled.
                             if (!*alive || chosen == juce::File())
                                 return;
                             // For example, "take" becomes "take.mid", while "take.mid" stays as
                             // it is.
                             const auto target = chosen.withFileExtension("mid");
                             // The chooser asked about the name as typed; the
                             // extension may have made it another, existing file.
                             if (target == chosen || !target.exists())
                                 return saveMidi(midi, target);
                             juce::AlertWindow::showOkCancelBox(
                                 juce::MessageBoxIconType::QuestionIcon, "Replace MIDI file?",
                                 target.getFullPathName() + " already exists. Replace it?", "Replace",
                                 "Cancel", nullptr,
                                 juce::ModalCallbackFunction::create(
                                     [alive, midi, target](int replace)
                                     {
                                         // A nonzero result is the Replace button.
                                         if (*alive && replace != 0)
                                             saveMidi(midi, target);
                                     }));
                         });
}

void MidiTile::saveMidi(const juce::MidiFile& midi, const juce::File& target)
{
    // A success is silent; a failure shows the writer's error message without blocking.
    if (const FileResult written = writeMidiFile(midi, target); !written)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "MIDI file not saved",
                                               written.error);
}

} // namespace morvek::ui
