// The ferry service's fixed vocabulary in one include: harbors, routes,
// status labels, watch intervals and the clock and date texts.
#pragma once

#include "core/vocabulary/clock_values.hpp"
#include "core/vocabulary/harbors.hpp"
#include "core/vocabulary/routes.hpp"
#include "core/vocabulary/status_labels.hpp"
#include "core/vocabulary/watch_intervals.hpp"
