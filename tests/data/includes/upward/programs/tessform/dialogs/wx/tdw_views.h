// The check dialog of the part above the controls.
