;(function () {
  'use strict'
  Object.defineProperty(window.__SHELL_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: @@WINDOW_LABEL@@ },
      currentWebview: { label: @@WEBVIEW_LABEL@@ }
    }
  })
})()
