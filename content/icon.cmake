# filled in by the icon work
