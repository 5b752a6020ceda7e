// A source of one of the system's folders that reaches for the toolkit: its
// folder's header comes in first (-include), then a Qt header, which the
// folder must not see.
#include <QObject>
