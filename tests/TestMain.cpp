#include <JuceHeader.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Parameter trees, editors and images need the framework's message manager.
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
