// The own profile as the server reports it.

export function installProfile(vm, ctx) {
  // `reply` is a request already sent, when the caller asked for the profile earlier.
  async function loadProfile(reply = ctx.requests.record('profile')) {
    const profile = await reply
    if (!profile) return
    vm.user = { ...profile }
    vm.profileAbout = typeof profile.about === 'string' ? profile.about : ''
    vm.profilePreview = Boolean(profile.preview)
    vm.profileName = typeof profile.name === 'string' ? profile.name : ''
    vm.profileEmail = typeof profile.email === 'string' ? profile.email : ''
    vm.registrationEnabled = Boolean(profile.registration_enabled)
    vm.socialNetwork = profile.social_network !== false
    if (typeof profile.name === 'string') vm.displayName = profile.name
    if (typeof profile.email === 'string') vm.email = profile.email
    vm.updateActiveProfile()
  }

  Object.assign(vm, { loadProfile })
}
