/*
 * One constant table feeds registration: nbRegisterPlugIn passes its rows to the host in order,
 * and the ids the host later sends back select the branch in ExecAction and EditAction.
 */
#pragma once
// The plug-in's script actions, in the order they are registered with the host.
#include <array>
#include <cstdint>

#include "abi/host_abi.hpp"

namespace vz::plugin {

using nb::kKindNone;
using nb::kKindText;
using nb::kKindVariable;

// Shared by the heading rows; neither dispatcher has a case for it, so it ends as false.
constexpr std::int32_t kGroupId = 0;
constexpr std::int32_t kActionCreate = 1;
constexpr std::int32_t kActionExecute = 3;
constexpr std::int32_t kActionClose = 4;

struct CatalogueEntry {
    std::int32_t id;
    const char* name;
    const char* hint;
    std::array<std::uint8_t, 2> kinds; // only the first lastKindIndex + 1 are used
    // An index, not a count: VizornoClose has one parameter, so this is 0 while paramCount is 1.
    std::int32_t lastKindIndex;
    std::uint8_t paramCount;
};

inline constexpr std::array<CatalogueEntry, 5> kCatalogue{{
    {kGroupId, "Basic", "Basic Functions", {kKindNone, 0}, 0, 0},
    {kActionCreate, "VizornoCreate",
     "Attach a plugin to an existing NeoBook Rectangle object. Parameters: Rectangle, Variable to receive onchange event",
     {kKindText, kKindVariable}, 1, 2},
    {kGroupId, "Magnifier", "Magnifier Functions", {kKindNone, 0}, 0, 0},
    {kActionExecute, "VizornoExecute", "Execute Magnifier. Parameter: Rectangle, Scaling (2 to 16)",
     {kKindText, kKindText}, 1, 2},
    {kActionClose, "VizornoClose", "Close Magnifier. Parameter: Rectangle", {kKindText, 0}, 0, 1},
}};

} // namespace vz::plugin
