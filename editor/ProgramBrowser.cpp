/*
 * Builds the program browser: a search field, one toggle button per category plus ALL and the user
 * bank, a favourites toggle, and a list box whose model is the browser itself. Every filter change
 * writes into current and calls refilter(), which reruns the search over the factory and user
 * programs with the favourites, updates the list and the buttons' toggles, and keeps the selection
 * on the same program when it still passes. The found vector maps list rows to program numbers and
 * is what painting, the keys and loading read. Favourites are read on each open and written on
 * each toggle.
 */
#include "editor/ProgramBrowser.h"

#include "editor/Theme.h"

#include <algorithm>

namespace morvek::ui
{

namespace
{
const juce::String filledStar = juce::String::fromUTF8("\xe2\x98\x85");
const juce::String hollowStar = juce::String::fromUTF8("\xe2\x98\x86");
const juce::Colour wellColour{0xFF1C0804};

// These buttons mirror the filter through their toggle state, which showFilterButtons sets after
// each refilter.
void styleFilterButton(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonOnColourId, col::red);
    button.setColour(juce::TextButton::textColourOnId, col::cream);
    button.setColour(juce::TextButton::textColourOffId, col::dim);
}
} // namespace

// The search field hands Up, Down and Escape to the browser, which a text
// field would otherwise take for its caret.
class ProgramBrowser::SearchField : public juce::TextEditor
{
public:
    explicit SearchField(ProgramBrowser& owner) : owner(owner) {}

    bool keyPressed(const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        // Return is handed on as well, so Enter loads the selected program while the field has
        // focus.
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey ||
            code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey)
            return owner.keyPressed(key);
        // Every other key edits the search text as usual.
        return juce::TextEditor::keyPressed(key);
    }

private:
    ProgramBrowser& owner;
};

ProgramBrowser::ProgramBrowser(const PresetManager& programs, PanelService& panelService)
    : presets(programs), service(panelService), search(std::make_unique<SearchField>(*this)),
      starButton(filledStar), closeButton("X")
{
    setOpaque(true);
    setWantsKeyboardFocus(true);

    search->setFont(mono(14.0f));
    search->setTextToShowWhenEmpty("SEARCH NAME OR CATEGORY", alpha(col::dim, 0xB0));
    search->setColour(juce::TextEditor::backgroundColourId, wellColour);
    search->setColour(juce::TextEditor::textColourId, col::amber);
    search->setColour(juce::TextEditor::outlineColourId, alpha(col::orange, 0xB2));
    search->setColour(juce::TextEditor::focusedOutlineColourId, col::orange);
    search->setColour(juce::TextEditor::highlightColourId, alpha(col::red, 0x80));
    search->setIndents(6, 4);
    // Each keystroke refilters at once, with no delay.
    search->onTextChange = [this]
    {
        current.text = search->getText();
        refilter();
    };
    addAndMakeVisible(*search);

    // ALL comes first, then the search's categories, then the user bank's filter name.
    juce::StringArray names{"ALL"};
    names.addArray(programsearch::categories());
    names.add(programsearch::Filter::userBank);
    for (const auto& name : names)
    {
        auto button = std::make_unique<juce::TextButton>(name);
        styleFilterButton(*button);
        // ALL maps to the empty category, the value showFilterButtons compares against, so ALL is
        // lit while no category is chosen.
        const juce::String category = name == "ALL" ? juce::String() : name;
        button->onClick = [this, category] { pickCategory(category); };
        addAndMakeVisible(*button);
        categoryButtons.push_back(std::move(button));
    }
    styleFilterButton(starButton);
    starButton.setTooltip("Favourites only");
    starButton.onClick = [this]
    {
        current.favouritesOnly = !current.favouritesOnly;
        refilter();
    };
    addAndMakeVisible(starButton);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible(closeButton);

    // The browser is its own list model; the destructor detaches it.
    list.setModel(this);
    list.setRowHeight(rowHeight);
    list.setColour(juce::ListBox::backgroundColourId, wellColour);
    list.setColour(juce::ListBox::outlineColourId, alpha(col::orange, 0xB2));
    list.setOutlineThickness(1);
    addAndMakeVisible(list);

    // Fills found before the first paint, with the favourites not yet read.
    refilter();
}

ProgramBrowser::~ProgramBrowser()
{
    list.setModel(nullptr);
}

void ProgramBrowser::open()
{
    // A missing file raises no alert; any other read failure shows an asynchronous warning and the
    // browser still opens.
    if (const FileResult read = stars.read(favouritesFile); !read && !read.missing)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Favourites not read",
                                               read.error);
    // Refilters because the favourites just read may change what the star filter lets through.
    refilter();
    // Selects the current program if the filter passes it; otherwise refilter's choice of the
    // first row stands.
    selectProgram(presets.current);
    setVisible(true);
    toFront(false);
    search->grabKeyboardFocus();
}

void ProgramBrowser::close()
{
    setVisible(false);
    // Hands focus back to the parent so keys reach the panel again once hidden.
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
}

void ProgramBrowser::setFilter(const programsearch::Filter& filter)
{
    current = filter;
    // dontSendNotification keeps onTextChange from refiltering a second time.
    search->setText(filter.text, juce::dontSendNotification);
    refilter();
}

void ProgramBrowser::setSearchText(const juce::String& text)
{
    // False sends no change message, so current.text is set by hand before refiltering.
    search->setText(text, false);
    current.text = text;
    refilter();
}

void ProgramBrowser::pickCategory(const juce::String& category)
{
    current.category = category;
    refilter();
}

void ProgramBrowser::refilter()
{
    // Taken before found is replaced, because selectedProgram maps the row through the old
    // contents.
    const int selected = selectedProgram();
    found = programsearch::find(presets.factory, presets.user, current, stars);
    list.updateContent();
    showFilterButtons();
    // The selection follows its program while the filter lets it through,
    // and falls on the first one otherwise.
    const auto at = std::find(found.begin(), found.end(), selected);
    // If program 40 was selected and now lies at row 3, row 3 is selected; if it was filtered out,
    // row 0.
    list.selectRow(at != found.end() ? (int)(at - found.begin()) : 0);
    list.repaint();
    // The count of matches lies on the browser itself, outside every child.
    repaint(counterArea());
}

void ProgramBrowser::showFilterButtons()
{
    for (auto& button : categoryButtons)
    {
        // Buttons are matched to the filter by their text, with ALL standing for the empty
        // category.
        const juce::String category =
            button->getButtonText() == "ALL" ? juce::String() : button->getButtonText();
        button->setToggleState(category == current.category, juce::dontSendNotification);
    }
    starButton.setToggleState(current.favouritesOnly, juce::dontSendNotification);
}

void ProgramBrowser::selectProgram(int program)
{
    const auto at = std::find(found.begin(), found.end(), program);
    // A program the filter hides leaves the selection as it is.
    if (at == found.end())
        return;
    const int row = (int)(at - found.begin());
    list.selectRow(row);
    list.scrollToEnsureRowIsOnscreen(row);
}

int ProgramBrowser::selectedProgram() const
{
    const int row = list.getSelectedRow();
    // -1 stands for no selection or a row past found, and loadSelected treats it as nothing to
    // load.
    return row >= 0 && row < (int)found.size() ? found[(size_t)row] : -1;
}

void ProgramBrowser::moveSelection(int delta)
{
    if (found.empty())
        return;
    // Clamped, so Up on the first row and Down on the last stay put; with no selection the row is
    // -1, so Down lands on row 0 and Up is clamped to row 0.
    const int row = juce::jlimit(0, (int)found.size() - 1, list.getSelectedRow() + delta);
    list.selectRow(row);
    list.scrollToEnsureRowIsOnscreen(row);
}

void ProgramBrowser::loadSelected()
{
    if (const int program = selectedProgram(); program >= 0)
        service.loadProgram(program);
}

void ProgramBrowser::toggleFavourite(int program)
{
    // The star is toggled in memory first and stays toggled even when the write fails and a
    // warning is shown.
    stars.toggle(program);
    if (const FileResult written = stars.write(favouritesFile); !written)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Favourites not saved",
                                               written.error);
    // Refilters, since unmarking a program while the star filter is on removes its row.
    refilter();
}

bool ProgramBrowser::keyPressed(const juce::KeyPress& key)
{
    // Returns true only for the four keys it handles, so other keys go on to the parent.
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
        close();
    else if (code == juce::KeyPress::returnKey)
        loadSelected();
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        moveSelection(code == juce::KeyPress::upKey ? -1 : 1);
    else
        return false;
    return true;
}

void ProgramBrowser::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    paintOverlayFrame(g, area, "PROGRAM BROWSER");
    g.setColour(col::dim);
    g.setFont(font(9.0f));
    // Matches out of all programs, followed by PresetManager::numPrograms as the total.
    g.drawText(juce::String((int)found.size()) + " / " + juce::String(PresetManager::numPrograms),
               counterArea(), juce::Justification::centredRight, false);
}

juce::Rectangle<int> ProgramBrowser::counterArea() const
{
    // A strip left of the close button, which starts at width - 44; refilter repaints only this
    // part of the browser.
    return {getWidth() - 162, 4, 110, 12};
}

void ProgramBrowser::resized()
{
    closeButton.setBounds(getWidth() - 44, 4, 22, 18);
    search->setBounds(12, 26, 300, 24);
    // Category buttons run from x 324, 60 pixels wide every 64; the star button follows the last
    // one.
    int x = 324;
    for (auto& button : categoryButtons)
    {
        button->setBounds(x, 26, 60, 24);
        x += 64;
    }
    starButton.setBounds(x, 26, 40, 24);
    list.setBounds(12, 58, getWidth() - 24, getHeight() - 70);
}

int ProgramBrowser::getNumRows()
{
    return (int)found.size();
}

juce::String ProgramBrowser::numberText(int program)
{
    // User programs show as U and a three-digit slot, so slot 7 shows as U007; others show their
    // 1-based number, so program 0 shows as 001.
    if (const int slot = PanelService::userSlot(program); slot > 0)
        return "U" + juce::String(slot).paddedLeft('0', 3);
    return juce::String(program + 1).paddedLeft('0', 3);
}

void ProgramBrowser::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Ignores rows outside found.
    if (row < 0 || row >= (int)found.size())
        return;
    const int program = found[(size_t)row];
    const PresetData& data = presets.program(program);
    if (selected)
    {
        g.setColour(alpha(col::red, 0x8C));
        g.fillRect(0, 0, width, height);
    }
    const bool marked = stars.contains(program);
    g.setFont(font(15.0f, false));
    g.setColour(marked ? col::amber : alpha(col::dim, 0x99));
    g.drawText(marked ? filledStar : hollowStar, 0, 0, starColumn, height, juce::Justification::centred);
    g.setFont(mono(12.0f));
    g.setColour(col::dim);
    g.drawText(numberText(program), starColumn, 0, 52, height, juce::Justification::centredLeft, false);
    // The current program's name is drawn in cream, every other name in amber.
    g.setColour(program == presets.current ? col::cream : col::amber);
    g.drawText(juce::String(data.name), starColumn + 56, 0, 320, height, juce::Justification::centredLeft,
               true);
    g.setColour(col::orange);
    g.drawText("[" + juce::String(data.category) + "]", starColumn + 380, 0, 120, height,
               juce::Justification::centredLeft, false);
}

void ProgramBrowser::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    // Only a click inside the star column toggles a favourite; elsewhere the click just selects
    // the row.
    if (row >= 0 && row < (int)found.size() && event.x < starColumn)
        toggleFavourite(found[(size_t)row]);
}

void ProgramBrowser::listBoxItemDoubleClicked(int row, const juce::MouseEvent& event)
{
    // A double click inside the star column loads nothing, so quick starring does not change the
    // program.
    if (event.x >= starColumn && row >= 0 && row < (int)found.size())
        service.loadProgram(found[(size_t)row]);
}

// Enter with the list focused loads the same way as the browser's own Return key.
void ProgramBrowser::returnKeyPressed(int)
{
    loadSelected();
}

} // namespace morvek::ui
