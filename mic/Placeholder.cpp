// Replaced as the subsystem's core arrives.
