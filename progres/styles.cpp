// Bar styles of the progress control.
