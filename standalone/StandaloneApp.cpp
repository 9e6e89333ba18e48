// The standalone application: JUCE's standalone window around the instrument,
// with our JACK device in place of JUCE's, which carries audio only.

#include "presets/SettingsFile.h"
#include "processor/PluginProcessor.h"
#include "standalone/JackBridgeProcessor.h"
#include "standalone/JackDevice.h"

// The window's header needs the player and the device selector declared first.
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <vector>

namespace morvek::standalone
{
namespace
{
// Raised by SIGTERM and SIGINT; the message thread quits as if the window
// were closed, so the settings are saved and the JACK client leaves the
// server properly.
std::atomic<bool> quitSignalled{false};

extern "C" void noteQuitSignal(int)
{
    quitSignalled.store(true);
}

// Raised by SIGUSR1: the message thread opens the Audio/MIDI settings and
// chooses the JACK server in them as a user would, so the host tests can
// reconnect to a new server through the dialog itself.
std::atomic<bool> settingsChoiceSignalled{false};

extern "C" void noteSettingsChoiceSignal(int)
{
    settingsChoiceSignalled.store(true);
}

// Gathered before any is touched: a choice rebuilds some of the dialog's
// controls.
void collectComboBoxes(juce::Component& parent,
                       std::vector<juce::Component::SafePointer<juce::ComboBox>>& boxes)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            boxes.emplace_back(box);
        collectComboBoxes(*child, boxes);
    }
}

const char* const connectionsKey = "jackConnections";
const char* const audioSetupKey = "audioSetup";

// The saved device setup with no device named: the window's holder opens it
// before our device type is in the list, so it opens nothing, and the real
// setup is opened once the type is there.
std::unique_ptr<juce::XmlElement> setupWithoutDevice(const juce::XmlElement* saved)
{
    auto xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
    if (saved != nullptr)
        xml->setAttribute("deviceType", saved->getStringAttribute("deviceType"));
    return xml;
}
} // namespace

class StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
        settingsFile = options.getDefaultFile();
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // Before JUCE first opens the settings: a file it cannot read would
        // be taken as empty and written over at exit.
        juce::File keptSettings;
        const FileResult settingsRead = settingsfile::keepUnreadable(settingsFile, keptSettings);
        auto* settings = properties.getUserSettings();
        const auto savedSetup = settings->getXmlValue(audioSetupKey);
        settings->setValue(audioSetupKey, setupWithoutDevice(savedSetup.get()).get());
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings, false);
        settings->setValue(audioSetupKey, savedSetup.get());

        store.hasKept = [settings] { return settings->containsKey(connectionsKey); };
        store.load = [settings] { return connectionsFromText(settings->getValue(connectionsKey)); };
        store.save = [settings](const JackConnections& c)
        { settings->setValue(connectionsKey, connectionsToText(c)); };

        auto& devices = window->getDeviceManager();
        replaceJackDeviceType(devices);
        auto* holder = window->getPluginHolder();
        if (!settingsRead)
            tellOnPanel(*holder, settingsRead.error);
        devices.initialise(0, holder->getNumOutputChannels(), savedSetup.get(), true);
        attachBridge();
        std::signal(SIGTERM, noteQuitSignal);
        std::signal(SIGINT, noteQuitSignal);
        std::signal(SIGUSR1, noteSettingsChoiceSignal);
        startTimer(250);
        window->setVisible(true);
    }

    void shutdown() override
    {
        stopTimer();
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->getPluginHolder()->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

private:
    // Through the instrument's notices, which its panel shows once when it opens.
    static void tellOnPanel(juce::StandalonePluginHolder& holder, const juce::String& message)
    {
        if (auto* instrument = dynamic_cast<MorvekOneAudioProcessor*>(holder.processor.get()))
            instrument->presets.tell(message);
    }

    void replaceJackDeviceType(juce::AudioDeviceManager& devices)
    {
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
            {
                devices.removeAudioDeviceType(type);
                break;
            }
        devices.addAudioDeviceType(std::make_unique<JackDeviceType>(cycle, store, devices));
    }

    // What a user does in the settings' device list: picks the JACK server.
    void chooseJackServerInSettings()
    {
        window->getPluginHolder()->showAudioSettingsDialog();
        auto* dialog = juce::Component::getCurrentlyModalComponent();
        if (dialog == nullptr)
            return;
        const auto servers = window->getDeviceManager().getCurrentDeviceTypeObject()->getDeviceNames(false);
        std::vector<juce::Component::SafePointer<juce::ComboBox>> boxes;
        collectComboBoxes(*dialog, boxes);
        for (auto& box : boxes)
            for (int i = 0; box != nullptr && i < box->getNumItems(); ++i)
                if (servers.contains(box->getItemText(i)))
                {
                    box->setSelectedItemIndex(i, juce::sendNotificationSync);
                    dialog->exitModalState(0);
                    return;
                }
        dialog->exitModalState(0);
    }

    // The window's holder hands the player the instrument again whenever it
    // makes a new one ("Reset to default state"): the bridge goes back in
    // between.
    void attachBridge()
    {
        auto* holder = window->getPluginHolder();
        if (holder->player.getCurrentProcessor() == &bridge &&
            bridge.getInstrument() == holder->processor.get())
            return;
        holder->player.setProcessor(nullptr);
        bridge.setInstrument(holder->processor.get());
        holder->player.setProcessor(&bridge);
    }

    void timerCallback() override
    {
        if (quitSignalled.exchange(false))
        {
            systemRequestedQuit();
            return;
        }
        if (settingsChoiceSignalled.exchange(false))
            chooseJackServerInSettings();
        attachBridge();
    }

    juce::ApplicationProperties properties;
    juce::File settingsFile;
    JackCycle cycle;
    ConnectionStore store;
    JackBridgeProcessor bridge{cycle};
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace morvek::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new morvek::standalone::StandaloneApp();
}
