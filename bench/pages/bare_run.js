// The bare program's bench page: run the plan, print the results, quit.
window.addEventListener('load', async () => {
  const post = (text) => window.webkit.messageHandlers.result.postMessage(text)
  try {
    const plan = JSON.parse(decodeURIComponent(location.hash.slice(1)))
    post(JSON.stringify(await window.bridgeBench(window.bareTransports(), plan)))
  } catch (e) {
    post(JSON.stringify({ error: String(e) }))
  }
  post('done')
})
