// Named starting worlds. "demo" is what the run command serves; "empty" has no accounts.
import { createUser } from './state.js'

// The demo logins are settings, so a shared demo machine can use other passwords.
export function demoAccounts(env = process.env) {
  return {
    demo: {
      email: env.QUILLET_DEMO_EMAIL || 'demo@quillet.local',
      password: env.QUILLET_DEMO_PASSWORD || 'demo-pass-2024',
      name: 'Демо Пользователь',
      role: 'user',
    },
    admin: {
      email: env.QUILLET_ADMIN_EMAIL || 'admin@quillet.local',
      password: env.QUILLET_ADMIN_PASSWORD || 'admin-pass-2024',
      name: 'Администратор',
      role: 'admin',
    },
  }
}

// The built-in steps of each world; handler files add theirs with `server.addSeed`.
const seeds = {
  empty: [],
  demo: [
    async (state, accounts) => {
      state.demo = {}
      for (const [key, account] of Object.entries(accounts)) {
        state.demo[key] = await createUser(state, account)
      }
    },
  ],
}

export async function seed(state, name = 'demo', accounts = demoAccounts(), extraSteps = {}) {
  if (!seeds[name]) throw new Error(`unknown seed "${name}"`)
  for (const step of [...seeds[name], ...(extraSteps[name] ?? [])]) await step(state, accounts)
  return state
}
