#pragma once

// Everything tests share: the in-process simulator, a scripted device, a recording UI and a
// controller wired to both.
#include "CliRunner.h"
#include "ScriptedDevice.h"
#include "SimHarness.h"
#include "TestController.h"
#include "TestUi.h"
