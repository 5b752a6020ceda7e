#pragma once
// The rows of File Open's listing on their way into finished blocks of list
// rows, whichever store they are read from: each record's nine cells as the
// list shows them, a register's texts converted from UTF-8 to CP936 on the
// way, written straight into the block. The first block of a listing holds
// the newest screenful alone, handed over as soon as it is full, so that it
// shows at once; every other block is a large page, handed over when the
// next row no longer fits.

#include "RecordFile.h"
#include "RowBlock.h"

#include <cstddef>
#include <functional>
#include <string>

// One cell of a list row: a text of the register, still UTF-8, or a
// number's text, already as the list shows it.
struct ListCell {
    const char* text;
    size_t length;
    bool utf8;
};

class ListRowPacker {
public:
    // Given each finished block, in order; false stops the packing (the
    // reading was stopped).
    using Hand = std::function<bool(RowBlock&&)>;

    ListRowPacker(int screenfulRows,  /* rows of the first block, handed at once; 0: no such block */
                  Hand hand);         /* takes each finished block */

    // Writes a row of kShownColumnCount cells, the ID first. A value with a
    // character CP936 lacks is written up to that character: `*cutId` then
    // gets the row's ID text (CP936), and is emptied otherwise. False when
    // a block could not be handed over; the row is then dropped.
    bool Add(const ListCell* cells,    /* kShownColumnCount cells */
             std::string* cutId);      /* out: the ID of a row written cut, or empty */
    // Hands over the last block, if it holds rows. False when it could not
    // be.
    bool Finish();

private:
    int m_screenfulRows;
    Hand m_hand;
    RowBlock m_block;
};
