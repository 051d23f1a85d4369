// The stand-in UI toolkit.
