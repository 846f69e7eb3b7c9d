// The bare program's two paths: a fetch POST to its custom scheme, and a
// script message answered by evaluate_javascript.
window.bareTransports = () => {
  const waiting = new Map()
  let next = 1
  window.__bareReply = (id, value) => {
    const resolve = waiting.get(id)
    waiting.delete(id)
    resolve(value)
  }
  const post = (text) => new Promise((resolve) => {
    const id = next++
    waiting.set(id, resolve)
    window.webkit.messageHandlers.ipc.postMessage(`${id} ${text}`)
  })
  const fetchA = (path, body) => fetch('bare-ipc://localhost/' + path, { method: 'POST', body })
  return {
    A: {
      small: () => fetchA('small', '{}').then((r) => r.json()),
      sink: (p) => fetchA('sink', p instanceof ArrayBuffer ? p : JSON.stringify(p)).then((r) => r.arrayBuffer()),
      bytes: (n) => fetchA('bytes/' + n, '{}').then((r) => r.arrayBuffer()),
      json: (n) => fetchA('json/' + n, '{}').then((r) => r.json()),
      echo: (path) => fetchA('echo', JSON.stringify({ path })).then((r) => r.json()).then((v) => v.path)
    },
    B: {
      small: () => post('small 0'),
      // A script message carries text: bytes go as a string of that length.
      sink: (p) => post('sink 0 ' + (p instanceof ArrayBuffer ? 'x'.repeat(p.byteLength) : JSON.stringify(p))),
      bytes: (n) => post('json ' + n).then((v) => v.d),
      json: (n) => post('json ' + n),
      // Answered with the message's own JSON as an object literal.
      echo: (path) => post('echo 0 ' + JSON.stringify({ path })).then((v) => v.path)
    }
  }
}
