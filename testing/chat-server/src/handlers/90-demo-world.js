// The demo world's people, chats, channels, walls and bots.
import { seedWorld } from '../demo-world.js'

export default function register(server) {
  server.addSeed('demo', seedWorld)
}
