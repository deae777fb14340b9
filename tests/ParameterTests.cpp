#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST(Parameters, Placeholder)
{
    TarvikAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Corvath Transient Designer");
}
