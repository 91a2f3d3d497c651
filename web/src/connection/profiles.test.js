import { describe, expect, test } from 'vitest'
import { memoryCredentials, memoryStorage } from '../store/testing.js'
import {
  addSavedProfile,
  keyOf,
  loadSavedProfiles,
  profileKey,
  storeSavedProfiles,
} from './profiles.js'

const login = (n, fields = {}) => ({
  endpoint: `wss://chat${n}.example/ws`,
  email: `user${n}@example.ru`,
  password: `secret-${n}`,
  name: `User ${n}`,
  ...fields,
})

const withoutPassword = ({ password: _password, ...rest }) => rest
const storedList = (storage) => JSON.parse(storage.getItem('zelta.profiles'))

describe('identity and the list of five', () => {
  test('case of the e-mail and blanks around address and e-mail do not make another profile', () => {
    expect(profileKey(' wss://a/ws ', ' Anna@Example.RU ')).toBe('wss://a/ws\nanna@example.ru')
    const first = login(1)
    const again = login(1, {
      endpoint: ` ${first.endpoint} `,
      email: first.email.toUpperCase(),
      name: 'New',
    })
    const list = addSavedProfile([first, login(2)], again)
    expect(list.map((p) => p.name)).toEqual(['User 2', 'New'])
  })

  test('a sixth profile is refused unless it replaces one', () => {
    const five = [1, 2, 3, 4, 5].map((n) => login(n))
    expect(addSavedProfile(five, login(6))).toBeUndefined()
    expect(addSavedProfile(five, login(6), keyOf(five[1])).map((p) => p.email)).toEqual([
      'user1@example.ru',
      'user3@example.ru',
      'user4@example.ru',
      'user5@example.ru',
      'user6@example.ru',
    ])
    // Saving one of the five again only moves it to the end.
    expect(
      addSavedProfile(five, login(3))
        .map((p) => p.email)
        .at(-1),
    ).toBe('user3@example.ru')
  })
})

describe('loading', () => {
  test('a stored list is repaired: bad entries, duplicates, missing passwords, more than five', async () => {
    const logins = [1, 2, 3, 4, 5, 6, 7].map((n) => login(n))
    const credentials = memoryCredentials(
      Object.fromEntries(logins.map((p) => [keyOf(p), p.password])),
    )
    credentials.secrets.delete(keyOf(logins[2]))
    const entries = [
      { endpoint: '', email: 'x@y' },
      'junk',
      ...logins.map(withoutPassword),
      { ...logins[0], email: 'USER1@example.ru', name: 'dup' },
    ]
    const storage = memoryStorage({ 'zelta.profiles': JSON.stringify(entries) })
    const list = await loadSavedProfiles(storage, credentials)
    expect(list.map((p) => p.email)).toEqual([
      'user1@example.ru',
      'user2@example.ru',
      'user4@example.ru',
      'user5@example.ru',
      'user6@example.ru',
    ])
    expect(list[0].password).toBe('secret-1')
    expect(storedList(storage)).toEqual(list.map(withoutPassword))
  })

  test('an unreadable list counts as empty and is overwritten', async () => {
    const storage = memoryStorage({ 'zelta.profiles': '{not json' })
    expect(await loadSavedProfiles(storage, memoryCredentials())).toEqual([])
    expect(storage.getItem('zelta.profiles')).toBe('[]')
  })

  test("an old client's plain password becomes a saved profile and leaves local storage", async () => {
    const storage = memoryStorage({
      'zelta.endpoint': 'wss://old.example/ws',
      'zelta.email': 'Old@Example.ru',
      'zelta.password': 'old-secret',
      'zelta.name': 'Старый',
    })
    const credentials = memoryCredentials()
    const list = await loadSavedProfiles(storage, credentials)
    expect(list).toEqual([
      {
        endpoint: 'wss://old.example/ws',
        email: 'Old@Example.ru',
        password: 'old-secret',
        name: 'Старый',
      },
    ])
    expect(storage.getItem('zelta.password')).toBeNull()
    expect(credentials.secrets.get('wss://old.example/ws\nold@example.ru')).toBe('old-secret')
    expect(JSON.stringify(storage.entries())).not.toContain('old-secret')
  })

  test('passwords inside stored entries move to the credential store', async () => {
    const storage = memoryStorage({ 'zelta.profiles': JSON.stringify([login(1)]) })
    const credentials = memoryCredentials()
    const list = await loadSavedProfiles(storage, credentials)
    expect(list[0].password).toBe('secret-1')
    expect(credentials.secrets.get(keyOf(login(1)))).toBe('secret-1')
    expect(storage.getItem('zelta.profiles')).not.toContain('secret-1')
  })

  test('when the credential store fails, the list is neither pruned nor rewritten', async () => {
    const entries = [1, 2, 3].map((n) => withoutPassword(login(n)))
    const raw = JSON.stringify(entries)
    const storage = memoryStorage({ 'zelta.profiles': raw })
    const credentials = memoryCredentials()
    credentials.fail = true
    const list = await loadSavedProfiles(storage, credentials)
    expect(list.map((p) => p.email)).toEqual(entries.map((p) => p.email))
    expect(storage.getItem('zelta.profiles')).toBe(raw)

    // Once the keyring answers again, the passwords are there and nothing was lost.
    credentials.fail = false
    for (const n of [1, 2, 3]) credentials.secrets.set(keyOf(login(n)), `secret-${n}`)
    expect((await loadSavedProfiles(storage, credentials)).map((p) => p.password)).toEqual([
      'secret-1',
      'secret-2',
      'secret-3',
    ])
  })

  test('an old password stays where it is while the credential store refuses it', async () => {
    const storage = memoryStorage({
      'zelta.endpoint': 'wss://old.example/ws',
      'zelta.email': 'old@example.ru',
      'zelta.password': 'old-secret',
    })
    const credentials = memoryCredentials()
    credentials.fail = true
    await loadSavedProfiles(storage, credentials)
    expect(storage.getItem('zelta.password')).toBe('old-secret')
    expect(storage.getItem('zelta.profiles')).toBeNull()
  })
})

test('storing writes the list without passwords and each password to the credential store', async () => {
  const storage = memoryStorage()
  const credentials = memoryCredentials()
  expect(await storeSavedProfiles(storage, credentials, [login(1), login(2)])).toBe(true)
  expect(storage.getItem('zelta.profiles')).not.toContain('secret')
  expect(credentials.secrets.get(keyOf(login(2)))).toBe('secret-2')
  credentials.fail = true
  expect(await storeSavedProfiles(storage, credentials, [login(3)])).toBe(false)
  expect(storedList(storage).map((p) => p.email)).toEqual(['user3@example.ru'])
})
