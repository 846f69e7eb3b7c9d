namespace orvalis { void platform_anchor() {} }
