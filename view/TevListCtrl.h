#pragma once
// The record list: a list whose right button opens the Edit menu at the
// pointer and whose double click opens nothing.

#include "ListCtrl.h"

class CTevListCtrl : public CListCtrl {
public:
    void OnRButtonDown(UINT flags, CPoint point) override;
};
