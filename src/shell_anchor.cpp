namespace orvalis { void shell_anchor() {} }
