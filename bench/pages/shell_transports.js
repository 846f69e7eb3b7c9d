// The shell's paths: invoke through the injected bridge. Which transport a
// call takes is the page scripts' choice (A until a fetch to ipc: fails).
window.shellTransports = () => {
  const internals = window.__SHELL_INTERNALS__
  const invoke = internals.invoke
  return {
    small: () => invoke('plugin:app|version'),
    sink: (payload) => invoke('bench_sink', payload),
    bytes: (n) => invoke('bench_bytes', { n }),
    json: (n) => invoke('bench_json', { n }),
    echo: (path) => invoke('plugin:path|normalize', { path }),
    // Raw data through a page channel: stored by the shell, fetched over A.
    channel: (n) => new Promise((resolve, reject) => {
      const id = internals.transformCallback((m) => resolve(m.message ?? m), true)
      invoke('bench_channel', { channel: `__CHANNEL__:${id}`, n }).catch(reject)
    })
  }
}

// A page whose policy forbids connections to ipc: gets transport B for the
// rest of the document, as any such page would.
window.shellForceTransportB = async () => {
  const meta = document.createElement('meta')
  meta.httpEquiv = 'Content-Security-Policy'
  meta.content = "connect-src 'none'"
  document.head.appendChild(meta)
  await window.__SHELL_INTERNALS__.invoke('plugin:app|version')
}
