#!/usr/bin/env node
// Starts the stand-in chat server for the run command.
import { parseArgs } from 'node:util'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '7474' },
    host: { type: 'string', default: '127.0.0.1' },
    seed: { type: 'string', default: 'demo' },
  },
})

const server = await startServer({
  host: values.host,
  port: Number(values.port),
  seed: values.seed,
})
// Contacts see each other come and go in the demo run.
if (server.presence) server.presence.enabled = true
console.log(`chat server: ${server.wsUrl} (media: ${server.httpBase}/media/)`)
if (values.seed === 'demo') {
  for (const account of Object.values(demoAccounts())) {
    console.log(`  ${account.role.padEnd(5)} ${account.email} / ${account.password}`)
  }
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => server.close().then(() => process.exit(0)))
}
