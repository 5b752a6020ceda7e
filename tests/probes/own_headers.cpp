// A source of one of the system's folders: its folder's header comes in
// first (-include), and it builds.
