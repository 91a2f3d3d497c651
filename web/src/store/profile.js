// The own profile as the server reports it.

export function installProfile(vm, ctx) {
  async function loadProfile() {
    const profile = await ctx.requests.record('profile')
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
