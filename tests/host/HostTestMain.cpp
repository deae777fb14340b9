#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Plug-in hosting needs the framework's message manager on this thread.
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
