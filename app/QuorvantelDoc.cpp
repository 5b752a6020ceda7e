/*
 * A document type whose new-document step only hands off to CDocument.
 */
#include "QuorvantelDoc.h"

IMPLEMENT_DYNCREATE(CQuorvantelDoc, CDocument)

BOOL CQuorvantelDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}
