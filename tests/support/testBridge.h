// The composition root as the tests build it: preview regions of this test process's own, so that
// no test meets a running bridge or another test (the GUI test main removes them at the end).
#pragma once

#include <memory>

#include "app/bridge.h"

PreviewRegionNames TestPreviewRegions();
std::unique_ptr<Bridge> MakeTestBridge();
