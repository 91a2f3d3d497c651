// Helpers for unit tests that talk to the real stand-in chat server over loopback.
import WebSocket from 'ws'
import { startServer } from '../../../testing/chat-server/src/server.js'
import { demoAccounts } from '../../../testing/chat-server/src/seed.js'
import { ServerConnection } from './ServerConnection.js'

// Node has no global WebSocket in this version; `ws` stands in for the browser's.
// A browser socket never throws for an unheard error; `ws` does, so one listener is kept.
export class NodeWebSocket extends WebSocket {
  constructor(...args) {
    super(...args)
    this.on('error', () => {})
  }
}

export { demoAccounts }

export function startChatServer(options = {}) {
  return startServer({ port: 0, ...options })
}

export function createConnection(options = {}) {
  return new ServerConnection({ WebSocket: NodeWebSocket, ...options })
}

// A connection that is open and signed in as `account`.
export async function signedInConnection(server, account = demoAccounts().demo, options) {
  const connection = createConnection(options)
  await connection.connect(server.wsUrl)
  const reply = await connection.request('login', {
    email: account.email,
    password: account.password,
    name: '',
  })
  connection.token = reply.token
  return connection
}
