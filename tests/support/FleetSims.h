#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "SimHarness.h"

// Simulated R/Ws for fleet tests, in this process: device i on 127.0.0.(2+i), all on the first one's
// TCP port, each with old firmware in its flash.
using FleetSims = std::vector<std::unique_ptr<SimHarness>>;

QString FleetAddress(int i);

// `adjust(i, options)` may change device i's options before it starts; empty when one did not start.
FleetSims StartFleetSims(int count, const std::function<void(int, SimOptions&)>& adjust = {});

// One device's difference from the others, ';' between several: refusePage=N, romVersion=V (before
// the update), newRomVersion=V (after it), model=NAME, slowWrite (the boot program takes a real
// programming time, so that a run can be caught writing), noRw (nothing answers on the serial line).
void ApplyTraits(const QString& traits, SimOptions& o);
