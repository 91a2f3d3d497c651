import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { ChatServer } from '../src/server.js'
import { seed } from '../src/seed.js'
import { openClient } from './client.js'

let dir

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'chat-handlers-'))
  // Two files register the same type: the later file name wins; both add to the demo world.
  await writeFile(
    join(dir, '20-second.js'),
    `export default (server) => {
      server.handle('which', () => 'second')
      server.addSeed('demo', (state) => state.order.push('second'))
    }`,
  )
  await writeFile(
    join(dir, '10-first.js'),
    `export default (server) => {
      server.handle('which', () => 'first', { auth: false })
      server.handle('open', () => 'no token needed', { auth: false })
      server.addSeed('demo', (state) => { state.order = [state.demo.demo.email] })
    }`,
  )
  await writeFile(join(dir, '10-first.test.js'), 'throw new Error("test files are not handlers")')
})
after(() => rm(dir, { recursive: true, force: true }))

test('handler files load in name order and their seed steps run after the accounts', async () => {
  const server = new ChatServer()
  await server.loadHandlers(dir + '/')
  await seed(server.state, 'demo', undefined, server.seedSteps)
  assert.deepEqual(server.state.order, [server.state.demo.demo.email, 'second'])
  await server.listen(0, '127.0.0.1')
  try {
    const client = await openClient(server.wsUrl)
    assert.equal((await client.request('which')).error_code, 'authenticate_first')
    assert.equal((await client.request('open')).data, 'no token needed')
    client.close()
  } finally {
    await server.close()
  }
})
