// The bridge figures, run inside a page. `transports` maps a name to
// { small(), sink(payload), bytes(n), json(n), echo(path), channel(n)? }, each returning
// a promise of the reply; the bare program and the shell give their own.
window.bridgeBench = async (transports, plan) => {
  const now = () => performance.now()
  const results = { resolution: 0, roundtrip: {}, bulk: {}, scaling: {} }
  // The clock's step, so that per-call figures can be read for what they are.
  let a = now(), b = now()
  while (b === a) b = now()
  results.resolution = b - a

  const check = (got, n) => {
    const size = got && (got.byteLength ?? (got.d !== undefined ? got.d.length + 8 : got.length))
    if (!(size >= n - 16)) throw new Error(`short reply: ${size} of ${n}`)
  }
  // A path of n bytes that normalizes to itself.
  const pathOf = (n) => ('/segment'.repeat(Math.ceil(n / 8))).slice(0, n).replace(/\/$/, 'x')
  const echo = async (t, n) => {
    const path = pathOf(n)
    const got = await t.echo(path)
    if (got !== path) throw new Error(`echo of ${n} bytes came back as ${String(got).length}`)
  }
  const kinds = {
    echo,
    up: (t, n) => t.sink(new Uint8Array(n).fill(97).buffer),
    upjson: (t, n) => t.sink({ d: 'u'.repeat(n) }),
    down: async (t, n) => check(await t.bytes(n), n),
    json: async (t, n) => check(await t.json(n), n),
    channel: async (t, n) => check(await t.channel(n), n)
  }
  const timed = async (fn) => {
    const t0 = now()
    await fn()
    return now() - t0
  }

  for (const [name, t] of Object.entries(transports)) {
    for (let i = 0; i < 200; i++) await t.small()  // warm-up
    // The page clock steps in whole milliseconds here: calls are timed in
    // blocks, and a block's time divided by its calls is the per-call figure.
    const blocks = Math.floor(plan.calls / plan.block)
    const times = new Float64Array(blocks)
    const start = now()
    for (let k = 0; k < blocks; k++) {
      const t0 = now()
      for (let i = 0; i < plan.block; i++) await t.small()
      times[k] = (now() - t0) / plan.block
    }
    results.roundtrip[name] = { total: now() - start, calls: blocks * plan.block, times: Array.from(times) }
  }
  const has = (name, kind) => transports[name] && (kind !== 'channel' || transports[name].channel)
  for (const [label, name, kind] of plan.bulk) {
    if (!has(name, kind)) continue
    await kinds[kind](transports[name], 1024)  // warm-up
    const ms = []
    for (let i = 0; i < plan.bulkRepeats; i++) ms.push(await timed(() => kinds[kind](transports[name], plan.bulkBytes)))
    results.bulk[label] = ms
  }
  for (const size of plan.sizes) {
    for (const [label, name, kind] of plan.scaling) {
      if (!has(name, kind)) continue
      const ms = []
      for (let i = 0; i < plan.scalingRepeats; i++) {
        ms.push(await timed(async () => {
          for (let k = 0; k < plan.scalingBlock; k++) await kinds[kind](transports[name], size)
        }) / plan.scalingBlock)
      }
      results.scaling[`${label} @${size}`] = ms
    }
  }
  results.echo = {}
  for (const [label, name, size, block] of plan.echo || []) {
    if (!transports[name] || !transports[name].echo) continue
    await echo(transports[name], size)  // warm-up
    const ms = []
    for (let i = 0; i < plan.echoRepeats; i++) {
      ms.push(await timed(async () => {
        for (let k = 0; k < block; k++) await echo(transports[name], size)
      }) / block)
    }
    results.echo[label] = ms
  }
  return results
}
