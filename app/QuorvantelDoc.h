#pragma once
// The document: holds no data. Records live in the record file the view
// holds open.

#include "DocView.h"

class CQuorvantelDoc : public CDocument {
    DECLARE_DYNCREATE(CQuorvantelDoc)
public:
    BOOL OnNewDocument() override;
};
