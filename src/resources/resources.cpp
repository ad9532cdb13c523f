// The images are compiled in through qt_add_resources; this library holds nothing else.
