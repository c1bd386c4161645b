// The seam below the controls that the dialogs register with.
