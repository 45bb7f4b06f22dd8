#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs `action` and returns everything it printed on standard output.
template <typename Action>
std::string capturedOutput(Action action)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The contents of a file of expected text under tests/golden/.
std::string goldenText(const std::string& name);
