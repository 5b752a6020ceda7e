/*
 * Joins the five resource tables and the version block into one set, which is built on the first
 * call and kept for the rest of the run.
 */
#include "QuorvantelResources.h"
#include "ResourceTables.h"

namespace {

constexpr VersionResource kVersion{
    "1.0.0.1",
    "1.0.0.1",
    "Quorvantel",
    "Quorvantel 开发组",
    "Quorvantel",
    "版权所有 (C) 2026 Quorvantel 开发组",
};

} // namespace

const ResourceSet& QuorvantelResources()
{
    static const ResourceSet resources{
        MenuTable(), AcceleratorTable(), DialogTable(), StringTable(), IconTable(), &kVersion,
    };
    return resources;
}
