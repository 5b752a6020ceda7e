#pragma once
// The program's whole resource set, which the application installs at
// start-up with AfxSetResources.

#include "Resources.h"

const ResourceSet& QuorvantelResources();
