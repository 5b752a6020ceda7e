#pragma once
// The tables that make up the resource set, one source file each.

#include "Resources.h"

#include <span>

std::span<const MenuResource> MenuTable();
std::span<const AcceleratorResource> AcceleratorTable();
std::span<const DialogResource> DialogTable();
std::span<const StringResource> StringTable();
std::span<const IconResource> IconTable();
