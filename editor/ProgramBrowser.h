#pragma once

#include "presets/ProgramSearch.h"
#include "processor/PanelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace morvek::ui
{

// The program browser laid over the panel's sections: a search field that
// filters as one types, the nine categories and the user bank as filters, a
// star filter for the favourites, and the list of what they let through.
// Up and Down move, Enter loads through the panel service (the same program
// change, one undo step, as the arrows make), Escape closes. A click in a
// row's star column marks or unmarks a favourite, written at once to the
// favourites file. The filter outlives a close, so the panel's arrows can
// step through it. No timer: it repaints when typed into or clicked.
// Message thread only.
class ProgramBrowser : public juce::Component, private juce::ListBoxModel
{
public:
    ProgramBrowser(const PresetManager& presets, PanelService& service);
    ~ProgramBrowser() override;

    // Shows the browser with the favourites read afresh, the current program
    // selected and the search field focused.
    void open();
    void close();

    const programsearch::Filter& filter() const { return current; }
    void setFilter(const programsearch::Filter& filter);
    void setSearchText(const juce::String& text);

    // The programs the filter lets through, in the list's order.
    const std::vector<int>& shown() const { return found; }
    int selectedProgram() const;
    void moveSelection(int delta);
    void loadSelected();
    void toggleFavourite(int program);
    const Favourites& favourites() const { return stars; }

    // Where the favourites are kept; tests point it elsewhere.
    juce::File favouritesFile = Favourites::defaultFile();

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int rowHeight = 22;
    static constexpr int starColumn = 28;

private:
    class SearchField;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    void returnKeyPressed(int row) override;

    void refilter();
    void selectProgram(int program);
    void pickCategory(const juce::String& category);
    void showFilterButtons();
    juce::Rectangle<int> counterArea() const;
    static juce::String numberText(int program);

    const PresetManager& presets;
    PanelService& service;
    programsearch::Filter current;
    Favourites stars;
    std::vector<int> found;
    std::unique_ptr<SearchField> search;
    std::vector<std::unique_ptr<juce::TextButton>> categoryButtons;
    juce::TextButton starButton;
    juce::TextButton closeButton;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProgramBrowser)
};

} // namespace morvek::ui
