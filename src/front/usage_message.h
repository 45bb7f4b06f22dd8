#pragma once

// The banner of a run, and the first part of help and invalid-switch output.
extern const char UsageMessage[];
