// Icon 128, the program's own, and icon 130, the record file's, each drawn
// at the sizes the desktop asks for. The PNG files in icons/ are drawn by
// icons/draw_icons.py; the build turns each into a byte array.

#include "ResourceTables.h"
#include "resource.h"

#include "quorvantel-16.h"
#include "quorvantel-32.h"
#include "quorvantel-48.h"
#include "quorvantel-256.h"
#include "quorvantel-document-16.h"
#include "quorvantel-document-32.h"
#include "quorvantel-document-48.h"
#include "quorvantel-document-256.h"

namespace {

constexpr IconImage kMainImages[] = {
    {16, quorvantel_16_png},
    {32, quorvantel_32_png},
    {48, quorvantel_48_png},
    {256, quorvantel_256_png},
};

constexpr IconImage kDocumentImages[] = {
    {16, quorvantel_document_16_png},
    {32, quorvantel_document_32_png},
    {48, quorvantel_document_48_png},
    {256, quorvantel_document_256_png},
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kMainImages},
    {IDR_QuorvantelTYPE, kDocumentImages},
};

} // namespace

std::span<const IconResource> IconTable() { return kIcons; }
