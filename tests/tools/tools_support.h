// Shared by the tools tests: a description that uses every statement of the mkgame format,
// and a check that a table of bad inputs each fails with its message.
#pragma once

#include <functional>
#include <vector>

extern const char* const kSampleGame;

struct ErrorCase {
  const char* text;
  const char* message;  // a part of the expected gb::Error text
};

// Runs `f` on each case's text and expects a gb::Error whose text holds the case's message.
void ExpectErrors(const std::vector<ErrorCase>& cases, const std::function<void(const char*)>& f);
