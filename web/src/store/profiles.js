// Saved profiles in the store: choosing, switching, adding and removing logins,
// and keeping the active one up to date.

import {
  PROFILE_LIMIT,
  addSavedProfile,
  countStoredProfiles,
  keyOf,
  keys,
  loadSavedProfiles,
  profileKey,
  profileLimitText,
  storeSavedProfiles,
} from '../connection/profiles.js'

export function installProfiles(vm, ctx) {
  const { storage, credentials } = ctx

  const warnStore = (error) => console.warn('Не удалось сохранить пароль профиля', error)

  // Writes the list; the credential store's answer is awaited by the caller only when it matters.
  const saveList = (list) => {
    vm.savedProfiles = list
    return storeSavedProfiles(storage, credentials, list).then((ok) => ok || warnStore())
  }

  const rememberLast = (profile) => {
    storage.setItem(keys.endpoint, profile.endpoint)
    storage.setItem(keys.email, profile.email)
    storage.setItem(keys.name, profile.name ?? '')
  }

  // Copies a saved profile into the sign-in fields and makes it the active one.
  const useProfile = async (profile, autoLogin) => {
    let password = profile.password ?? ''
    if (!password) {
      try {
        password = (await credentials.recall(keyOf(profile))) ?? ''
      } catch (error) {
        console.warn('Не удалось прочитать пароль профиля', error)
      }
    }
    vm.endpoint = profile.endpoint
    vm.email = profile.email
    vm.password = password
    vm.displayName = profile.name || ''
    vm.activeProfile = keyOf(profile)
    rememberLast(profile)
    storage.setItem(keys.autoLogin, autoLogin ? 'true' : 'false')
    if (password) credentials.remember(keyOf(profile), password).catch(warnStore)
  }

  ctx.startupProfiles = countStoredProfiles(storage)

  // Reads the list and the last sign-in password; run once when the store is created.
  ctx.profilesReady = (async () => {
    vm.savedProfiles = await loadSavedProfiles(storage, credentials)
    const last = vm.savedProfiles.find((profile) => keyOf(profile) === vm.activeProfile)
    let password = last?.password ?? ''
    if (!password && vm.activeProfile !== profileKey('', '')) {
      try {
        password = (await credentials.recall(vm.activeProfile)) ?? ''
      } catch {
        password = ''
      }
    }
    if (!vm.password) vm.password = password
  })()

  ctx.profiles = { saveList, useProfile }

  Object.assign(vm, {
    updateActiveProfile() {
      const profile = {
        endpoint: String(vm.endpoint ?? '').trim(),
        email: String(vm.email ?? '').trim(),
        password: vm.password,
        name: String(vm.displayName ?? '').trim(),
      }
      const list = addSavedProfile(vm.savedProfiles, profile, vm.activeProfile)
      if (!list) {
        ctx.toast('error', 'Не удалось обновить сохранённый профиль: список заполнен')
        return undefined
      }
      vm.activeProfile = keyOf(profile)
      storage.setItem(keys.email, profile.email)
      storage.setItem(keys.name, profile.name)
      return saveList(list)
    },

    async selectSavedProfile(profile) {
      if (vm.busy) return
      ctx.session.makeStale()
      vm.connected = false
      vm.signedIn = false
      vm.showLogin = false
      await useProfile(profile, false)
      vm.connectionStatus = 'Профиль выбран. Нажмите «Подключиться».'
    },

    async switchProfile(profile) {
      if (vm.busy || (keyOf(profile) === vm.activeProfile && vm.signedIn)) return
      vm.profilePickerOpen = false
      vm.resetSession()
      await useProfile(profile, true)
      await vm.connect({ autoLogin: true, keepRestoring: true })
    },

    addProfile() {
      if (vm.savedProfiles.length >= PROFILE_LIMIT) {
        ctx.toast('warning', profileLimitText)
        return
      }
      vm.profilePickerOpen = false
      vm.resetSession()
      vm.activeProfile = ''
      vm.email = ''
      vm.password = ''
      vm.displayName = ''
      storage.setItem(keys.autoLogin, 'false')
      storage.removeItem(keys.email)
      storage.removeItem(keys.name)
    },

    removeProfile(profile) {
      const key = keyOf(profile)
      const active = key === vm.activeProfile
      if (active && vm.signedIn) {
        ctx.toast('warning', 'Текущий профиль нельзя удалить во время использования')
        return undefined
      }
      const saved = saveList(vm.savedProfiles.filter((entry) => keyOf(entry) !== key))
      const forgotten = credentials.forget(key).catch(warnStore)
      if (active) {
        vm.activeProfile = ''
        vm.stopReconnect()
        storage.setItem(keys.autoLogin, 'false')
      }
      return Promise.all([saved, forgotten])
    },
  })
}
