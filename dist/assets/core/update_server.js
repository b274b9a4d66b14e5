// The update server's host name, a build setting. The native updater is built with the same
// value: its build reads the line below (cmake/update_server.cmake), so keep it on one line in
// exactly this form.
export const UPDATE_SERVER_HOST = "vessimoran.com";
